<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>DataFileRefusal</name>
    <message>
        <source>データファイルを読めません:

%1</source>
        <translation>The data file cannot be read:

%1</translation>
    </message>
</context>
<context>
    <name>FigureTable</name>
    <message>
        <source>平均エネルギー</source>
        <translation>Mean energy</translation>
    </message>
    <message>
        <source>実効エネルギー</source>
        <translation>Effective energy</translation>
    </message>
    <message>
        <source>第 1 半価層 (Al)</source>
        <translation>First half-value layer (Al)</translation>
    </message>
    <message>
        <source>第 2 半価層 (Al)</source>
        <translation>Second half-value layer (Al)</translation>
    </message>
    <message>
        <source>均等度 h (Al)</source>
        <translation>Homogeneity coefficient h (Al)</translation>
    </message>
    <message>
        <source>第 1 半価層 (Cu)</source>
        <translation>First half-value layer (Cu)</translation>
    </message>
    <message>
        <source>第 2 半価層 (Cu)</source>
        <translation>Second half-value layer (Cu)</translation>
    </message>
    <message>
        <source>均等度 h (Cu)</source>
        <translation>Homogeneity coefficient h (Cu)</translation>
    </message>
    <message>
        <source>散乱線と一次線の比 SPR (中心)</source>
        <translation>Scatter-to-primary ratio SPR (centre)</translation>
    </message>
    <message>
        <source>骨のコントラスト (一次線)</source>
        <translation>Bone contrast (primary)</translation>
    </message>
    <message>
        <source>骨のコントラスト (全体)</source>
        <translation>Bone contrast (total)</translation>
    </message>
    <message>
        <source>肺のコントラスト (一次線)</source>
        <translation>Lung contrast (primary)</translation>
    </message>
    <message>
        <source>肺のコントラスト (全体)</source>
        <translation>Lung contrast (total)</translation>
    </message>
    <message>
        <source>一次線透過率 Tp</source>
        <translation>Primary transmission Tp</translation>
    </message>
    <message>
        <source>散乱線透過率 Ts</source>
        <translation>Scatter transmission Ts</translation>
    </message>
    <message>
        <source>全透過率 Tt</source>
        <translation>Total transmission Tt</translation>
    </message>
    <message>
        <source>ブッキー係数 B</source>
        <translation>Bucky factor B</translation>
    </message>
    <message>
        <source>コントラスト改善比 K</source>
        <translation>Contrast improvement factor K</translation>
    </message>
    <message>
        <source>選択度 Σ</source>
        <translation>Selectivity Σ</translation>
    </message>
    <message>
        <source>グリッドの Q 値</source>
        <translation>Grid quality factor Q</translation>
    </message>
    <message>
        <source>グリッド後の SPR (中心)</source>
        <translation>SPR behind the grid (centre)</translation>
    </message>
    <message>
        <source>グリッド後の骨のコントラスト</source>
        <translation>Bone contrast behind the grid</translation>
    </message>
    <message>
        <source>グリッド後の肺のコントラスト</source>
        <translation>Lung contrast behind the grid</translation>
    </message>
    <message>
        <source>入射空気カーマ Ki</source>
        <translation>Incident air kerma Ki</translation>
    </message>
    <message>
        <source>後方散乱係数 BSF</source>
        <translation>Backscatter factor BSF</translation>
    </message>
    <message>
        <source>入射表面空気カーマ ESAK</source>
        <translation>Entrance surface air kerma ESAK</translation>
    </message>
    <message>
        <source>平均線量 (ファントム)</source>
        <translation>Mean dose (phantom)</translation>
    </message>
    <message>
        <source>骨の平均線量</source>
        <translation>Mean bone dose</translation>
    </message>
    <message>
        <source>肺の平均線量</source>
        <translation>Mean lung dose</translation>
    </message>
    <message>
        <source>入口線量 (中心軸)</source>
        <translation>Entrance dose (central axis)</translation>
    </message>
    <message>
        <source>検出器の空気カーマ Kd</source>
        <translation>Detector air kerma Kd</translation>
    </message>
    <message>
        <source>到達線量指標 EI</source>
        <translation>Exposure index EI</translation>
    </message>
    <message>
        <source>AEC の mAs</source>
        <translation>mAs under AEC</translation>
    </message>
    <message>
        <source>検出器素子あたりの光子数</source>
        <translation>Photons per detector element</translation>
    </message>
    <message>
        <source>骨の CNR</source>
        <translation>Bone CNR</translation>
    </message>
    <message>
        <source>平均線量あたりの CNR²</source>
        <translation>CNR² per mean dose</translation>
    </message>
    <message>
        <source>目標の CNR に要る mAs</source>
        <translation>mAs for the target CNR</translation>
    </message>
    <message>
        <source>グリッドありの AEC の mAs</source>
        <translation>mAs under AEC with the grid</translation>
    </message>
    <message>
        <source>AEC でのグリッドの mAs 倍率</source>
        <translation>Grid mAs factor under AEC</translation>
    </message>
    <message>
        <source>グリッドありの骨の CNR</source>
        <translation>Bone CNR with the grid</translation>
    </message>
    <message>
        <source>グリッドありで目標の CNR に要る mAs</source>
        <translation>mAs for the target CNR with the grid</translation>
    </message>
    <message>
        <source>ろ過による出力の係数</source>
        <translation>Filtration factor of the output</translation>
    </message>
    <message>
        <source>入射フルエンス Φ</source>
        <translation>Incident fluence Φ</translation>
    </message>
    <message>
        <source>照射の光子数 N</source>
        <translation>Photons in the exposure N</translation>
    </message>
    <message>
        <source>面積空気カーマ積 KAP</source>
        <translation>Kerma-area product KAP</translation>
    </message>
    <message>
        <source>偏差指標 DI</source>
        <translation>Deviation index DI</translation>
    </message>
    <message>
        <source>検出器素子あたりの SNR</source>
        <translation>SNR per detector element</translation>
    </message>
    <message>
        <source>管球出力 Y (1 m)</source>
        <translation>Tube output Y at 1 m</translation>
    </message>
    <message>
        <source>フルエンスあたりのカーマ</source>
        <translation>Kerma per fluence</translation>
    </message>
    <message>
        <source>AEC での ESAK</source>
        <translation>ESAK at AEC</translation>
    </message>
    <message>
        <source>AEC での平均線量</source>
        <translation>Mean dose at AEC</translation>
    </message>
    <message>
        <source>グリッドの後ろの Kd</source>
        <translation>Kd behind the grid</translation>
    </message>
    <message>
        <source>グリッドの後ろの EI</source>
        <translation>EI behind the grid</translation>
    </message>
    <message>
        <source>グリッドの後ろの DI</source>
        <translation>DI behind the grid</translation>
    </message>
    <message>
        <source>グリッドありの AEC での ESAK</source>
        <translation>ESAK at AEC, with grid</translation>
    </message>
    <message>
        <source>グリッドありの AEC での平均線量</source>
        <translation>Mean dose at AEC, with grid</translation>
    </message>
    <message>
        <source>グリッドありの素子あたりの光子数</source>
        <translation>Photons per element, with grid</translation>
    </message>
    <message>
        <source>光子あたりの線量 (ファントム)</source>
        <translation>Dose per photon, phantom</translation>
    </message>
    <message>
        <source>光子あたりの骨の線量</source>
        <translation>Dose per photon, bone</translation>
    </message>
    <message>
        <source>光子あたりの肺の線量</source>
        <translation>Dose per photon, lung</translation>
    </message>
    <message>
        <source>入口 / 出口線量比</source>
        <translation>Entrance-to-exit ratio</translation>
    </message>
    <message>
        <source>画像の骨陰影の CNR</source>
        <translation>Bone CNR of the image</translation>
    </message>
    <message>
        <source>画像の線量あたりの CNR²</source>
        <translation>CNR² per dose, image</translation>
    </message>
    <message>
        <source>散乱線と一次線の比 SPR (水)</source>
        <translation>Scatter-to-primary ratio SPR (water)</translation>
    </message>
</context>
<context>
    <name>QolvaApp</name>
    <message>
        <source>解析ウィンドウ</source>
        <translation>Analysis window</translation>
    </message>
    <message>
        <source>側面投影図を PNG で保存…</source>
        <translation>Save the side view as PNG…</translation>
    </message>
    <message>
        <source>側面投影図を保存</source>
        <translation>Save the side view</translation>
    </message>
    <message>
        <source>スペクトル図を PNG で保存…</source>
        <translation>Save the spectrum chart as PNG…</translation>
    </message>
    <message>
        <source>スペクトル図を保存</source>
        <translation>Save the spectrum chart</translation>
    </message>
    <message>
        <source>ヒストグラムと計数を CSV で保存…</source>
        <translation>Save the histogram and counts as CSV…</translation>
    </message>
    <message>
        <source>ヒストグラムと計数を保存</source>
        <translation>Save the histogram and counts</translation>
    </message>
    <message>
        <source>照射を止める</source>
        <translation>Stop the run</translation>
    </message>
    <message>
        <source>言語 (Language)</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>スペクトルを計算できません: %1。</source>
        <translation>The spectrum cannot be computed: %1.</translation>
    </message>
    <message>
        <source>照射中のため「Start」は無視されました</source>
        <translation>&quot;Start&quot; was ignored: a run is going on</translation>
    </message>
    <message>
        <source>ビームが変わりました (%1 kV)。受像面・線量・線質のヒストグラムは新しく始めました（シミュレーションウィンドウの計数とヒストグラムは続けて数えます）。</source>
        <translation>The beam changed (%1 kV): the receptor images, the dose and the sampled energies start anew (the simulation window&apos;s counters and histogram go on counting).</translation>
    </message>
    <message>
        <source>管電圧 &apos;%1&apos; は %2 kV として読みました。</source>
        <translation>Voltage &apos;%1&apos; was read as %2 kV.</translation>
    </message>
    <message>
        <source>固有ろ過 &apos;%1&apos; は %2 mmAl として読みました。</source>
        <translation>Inherent filtration &apos;%1&apos; was read as %2 mm Al.</translation>
    </message>
    <message>
        <source>Al フィルタ &apos;%1&apos; は %2 mm として読みました。</source>
        <translation>Al filter &apos;%1&apos; was read as %2 mm.</translation>
    </message>
    <message>
        <source>銅フィルタ &apos;%1&apos; は %2 mm として読みました。</source>
        <translation>Cu filter &apos;%1&apos; was read as %2 mm.</translation>
    </message>
    <message>
        <source>1 回の入射光子数 &apos;%1&apos; は %2 個として読みました。</source>
        <translation>Photons per run &apos;%1&apos; was read as %2.</translation>
    </message>
    <message>
        <source>ヘルプ</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>ウィンドウを右クリックするとメニューが開きます。解析ウィンドウは F2、ヘルプは F1 でも開きます。実習は解析ウィンドウの「実習」タブにあります。</source>
        <translation>A right click on a window opens the menu. F2 also opens the analysis window, F1 the help. The lessons are in the analysis window&apos;s Lessons tab.</translation>
    </message>
    <message>
        <source>管電圧 &apos;%1&apos; は %2 から %3 kV の範囲の外なので、%4 kV にしました。</source>
        <translation>Voltage &apos;%1&apos; is outside %2 to %3 kV: %4 kV was used.</translation>
    </message>
    <message>
        <source>実習の答えを確認しましたが、ワークシートはまだ保存していません。答えと実行は記録してあり、次に実習を開くと戻ります。このまま終了しますか?</source>
        <translation>Answers were checked in the lessons tab, but the worksheet has not been saved. The answers and the runs are kept and come back when the lesson is opened again. Quit anyway?</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>戻ってワークシートを保存</source>
        <translation>Go back and save the worksheet</translation>
    </message>
</context>
<context>
    <name>SpectrumRefusal</name>
    <message>
        <source>管電圧 %1 kV、固有ろ過 %2 mmAl、Al フィルタ %3 mm、銅フィルタ %4 mm</source>
        <translation>%1 kV, %2 mm Al inherent, %3 mm Al and %4 mm Cu added</translation>
    </message>
    <message>
        <source>アルミニウムのろ過を合計しても厚さになりません (%1)</source>
        <translation>the aluminium filters do not add up to a thickness (%1)</translation>
    </message>
    <message>
        <source>アルミニウムのろ過の合計が負の厚さ (正味 %1 mm) です (%2)</source>
        <translation>the aluminium filters add up to a negative thickness, net %1 mm (%2)</translation>
    </message>
    <message>
        <source>銅フィルタが負の厚さ (%1 mm) です (%2)</source>
        <translation>the copper filter has a negative thickness, %1 mm (%2)</translation>
    </message>
    <message>
        <source>ろ過によってスペクトルが桁あふれし、光子数を計算できません (%1)</source>
        <translation>the filtration makes the spectrum overflow, so no photon numbers can be computed (%1)</translation>
    </message>
    <message>
        <source>ろ過がスペクトルをすべて吸収します (%1)</source>
        <translation>the filtration absorbs the whole spectrum (%1)</translation>
    </message>
    <message>
        <source>5 keV 以上の光子が全体の %1 しかなく、入射光子を選べません (%2)</source>
        <translation>only a share of %1 of the photons lies at or above 5 keV, too few to draw incident photons from (%2)</translation>
    </message>
</context>
<context>
    <name>Worksheet</name>
    <message>
        <source>± %1 %2 (統計的不確かさの %3 倍を加えて ± %4 %2)</source>
        <translation>± %1 %2 (± %4 %2 with %3 times the statistical uncertainty added)</translation>
    </message>
    <message>
        <source>± %1 %2</source>
        <translation>± %1 %2</translation>
    </message>
    <message>
        <source>値の ± %1 %</source>
        <translation>± %1 % of the value</translation>
    </message>
    <message>
        <source>%1、統計的不確かさの %2 倍を加えます</source>
        <translation>%1, with %2 times the statistical uncertainty added</translation>
    </message>
    <message>
        <source>管電圧 %1 kV</source>
        <translation>tube voltage %1 kV</translation>
    </message>
    <message>
        <source>固有ろ過 %1 mm Al</source>
        <translation>inherent filtration %1 mm Al</translation>
    </message>
    <message>
        <source>付加 Al %1 mm</source>
        <translation>added aluminium %1 mm</translation>
    </message>
    <message>
        <source>付加 Cu %1 mm</source>
        <translation>added copper %1 mm</translation>
    </message>
    <message>
        <source>照射野 %1 × %2 cm</source>
        <translation>field %1 × %2 cm</translation>
    </message>
    <message>
        <source>焦点-表面間距離 %1 cm</source>
        <translation>focus-surface distance %1 cm</translation>
    </message>
    <message>
        <source>空気間隙 %1 cm</source>
        <translation>air gap %1 cm</translation>
    </message>
    <message>
        <source>受像器なし</source>
        <translation>no receptor</translation>
    </message>
    <message>
        <source>グリッド比 %1</source>
        <translation>grid ratio %1</translation>
    </message>
    <message>
        <source>グリッドなし</source>
        <translation>no grid</translation>
    </message>
    <message>
        <source>%1 mAs</source>
        <translation>%1 mAs</translation>
    </message>
    <message>
        <source>mAs なし</source>
        <translation>no mAs</translation>
    </message>
    <message>
        <source>光子 %1 個</source>
        <translation>%1 photons</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>答え</source>
        <translation>Answer</translation>
    </message>
    <message>
        <source>(空欄)</source>
        <translation>(blank)</translation>
    </message>
    <message>
        <source>判定</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>確認した後に答えが書き換えられました。まだ確認していません</source>
        <translation>The answer was changed after it was checked; it is not checked yet</translation>
    </message>
    <message>
        <source>まだ確認していません</source>
        <translation>Not checked yet</translation>
    </message>
    <message>
        <source>この実行の値</source>
        <translation>This run&apos;s value</translation>
    </message>
    <message>
        <source>許容幅</source>
        <translation>Margin</translation>
    </message>
    <message>
        <source>判定した実行</source>
        <translation>Run judged on</translation>
    </message>
    <message>
        <source>ワークシート: %1</source>
        <translation>Worksheet: %1</translation>
    </message>
    <message>
        <source>氏名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>(記入なし)</source>
        <translation>(not given)</translation>
    </message>
    <message>
        <source>作成日時</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>プログラム</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>目標</source>
        <translation>Goal</translation>
    </message>
    <message>
        <source>手順</source>
        <translation>Steps</translation>
    </message>
    <message>
        <source>問と答え</source>
        <translation>Questions and answers</translation>
    </message>
    <message>
        <source>PDF を書けませんでした</source>
        <translation>the PDF could not be written</translation>
    </message>
    <message>
        <source>%1 回目 (%2)</source>
        <translation>Try %1 (%2)</translation>
    </message>
    <message>
        <source>%1 → %2</source>
        <translation>%1 → %2</translation>
    </message>
    <message>
        <source>教師用メモを開いた</source>
        <translation>Teacher&apos;s note opened</translation>
    </message>
    <message>
        <source>はい</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>いいえ</source>
        <translation>no</translation>
    </message>
    <message>
        <source>%1 (続き)</source>
        <translation>%1 (continued)</translation>
    </message>
    <message>
        <source>系列の図</source>
        <translation>Series plot</translation>
    </message>
</context>
<context>
    <name>qolva</name>
    <message>
        <source>保存しました: %1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>保存できませんでした: %1 (%2)</source>
        <translation>Could not save %1 (%2)</translation>
    </message>
    <message>
        <source>%1 は既にあります。上書きしますか？</source>
        <translation>%1 exists already. Replace it?</translation>
    </message>
    <message>
        <source>PNG 画像 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>CSV ファイル (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>図を保存…</source>
        <translation>Save picture…</translation>
    </message>
    <message>
        <source>データを書き出す…</source>
        <translation>Export data…</translation>
    </message>
    <message>
        <source>光子が少なすぎます</source>
        <translation>too few photons</translation>
    </message>
    <message>
        <source>%1 は %2 から %3 までです。%4 は使わず、%5 のままにしました。</source>
        <translation>%1 takes %2 to %3: %4 was not used, and it stays %5.</translation>
    </message>
</context>
<context>
    <name>qolva::AnalysisPane</name>
    <message>
        <source>この画面には保存する図がありません。</source>
        <translation>This tab has no picture to save.</translation>
    </message>
    <message>
        <source>この画面には書き出すデータがありません。</source>
        <translation>This tab has no data to export.</translation>
    </message>
</context>
<context>
    <name>qolva::AnalysisWindow</name>
    <message>
        <source>管電圧 %1 kV、固有ろ過 %2 mmAl
Al フィルタ %3 mm、銅フィルタ %4 mm</source>
        <translation>Tube voltage %1 kV, inherent filtration %2 mm Al
Al filter %3 mm, Cu filter %4 mm</translation>
    </message>
    <message>
        <source>Qolva 解析</source>
        <translation>Qolva analysis</translation>
    </message>
</context>
<context>
    <name>qolva::BeamQualityPane</name>
    <message>
        <source>線質の図を保存</source>
        <translation>Save the beam-quality picture</translation>
    </message>
    <message>
        <source>線質のデータを書き出す</source>
        <translation>Export the beam-quality data</translation>
    </message>
    <message>
        <source>平均エネルギー</source>
        <translation>Mean energy</translation>
    </message>
    <message>
        <source>実効エネルギー</source>
        <translation>Effective energy</translation>
    </message>
    <message>
        <source>アルミニウム</source>
        <translation>Aluminium</translation>
    </message>
    <message>
        <source>銅</source>
        <translation>Copper</translation>
    </message>
    <message>
        <source>第1半価層 HVL1</source>
        <translation>First half-value layer HVL1</translation>
    </message>
    <message>
        <source>第2半価層 HVL2</source>
        <translation>Second half-value layer HVL2</translation>
    </message>
    <message>
        <source>均等度 h</source>
        <translation>Homogeneity coefficient h</translation>
    </message>
    <message>
        <source>半価層は空気カーマを半分 (HVL1) と 4 分の 1 (HVL1 + HVL2) にする厚さ、均等度 h = HVL1 / HVL2、実効エネルギーは HVL1 が等しい単一エネルギーです。</source>
        <translation>The half-value layers are the thicknesses that halve the air kerma (HVL1) and bring it to a quarter (HVL1 + HVL2); the homogeneity coefficient is h = HVL1 / HVL2; the effective energy is the single energy with the same HVL1.</translation>
    </message>
    <message>
        <source>スペクトルはまだ計算されていません</source>
        <translation>No spectrum has been computed yet</translation>
    </message>
    <message>
        <source>線質</source>
        <translation>Beam quality</translation>
    </message>
</context>
<context>
    <name>qolva::ConsolePane</name>
    <message>
        <source>コンソールの画像を保存</source>
        <translation>Save the console&apos;s image</translation>
    </message>
    <message>
        <source>コンソール</source>
        <translation>Console</translation>
    </message>
    <message>
        <source>検出器</source>
        <translation>Detector</translation>
    </message>
    <message>
        <source>素子の大きさ</source>
        <translation>Element pitch</translation>
    </message>
    <message>
        <source>mAs</source>
        <translation>mAs</translation>
    </message>
    <message>
        <source>EI (目標 EIT)</source>
        <translation>EI (target EIT)</translation>
    </message>
    <message>
        <source>DI</source>
        <translation>DI</translation>
    </message>
    <message>
        <source>ESAK</source>
        <translation>ESAK</translation>
    </message>
    <message>
        <source>ノイズ</source>
        <translation>Noise</translation>
    </message>
    <message>
        <source>×½</source>
        <translation>×½</translation>
    </message>
    <message>
        <source>×2</source>
        <translation>×2</translation>
    </message>
    <message>
        <source>AEC</source>
        <translation>AEC</translation>
    </message>
    <message>
        <source>新しいノイズ</source>
        <translation>New noise</translation>
    </message>
    <message>
        <source>元に戻す</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>ウィンドウ</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>レベル</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>コンソールは画像を対数に変換し、照射野のヒストグラムから露出を認識して、どの mAs でも同じ濃さに見せます。少ない mAs では粒状性 (量子ノイズ) が増え、多い mAs では滑らかになるだけです。露出の過不足を示すのは EI と DI、そして線量です。一次線は焦点から各素子まで計算し、散乱線は受像面の散乱画像 (0.5 cm) から補間します。検出器は RQA5 で 50 µGy に当たる信号で飽和します。拡大図は素子を 1 対 1 で示します (画像をクリックすると移動)。</source>
        <translation>The console takes the log of the image, recognises the exposure from the field&apos;s histogram and shows every mAs at the same greys. A low mAs only adds mottle (quantum noise), a high one only smooths it: the exposure index, DI and the dose tell an under- or overexposure. The primary is computed from the focal spot to each element, the scatter interpolated from the receptor&apos;s scatter image (0.5 cm). The detector saturates at the signal of 50 µGy in RQA5. The magnifier shows the elements one to one (click the image to move it).</translation>
    </message>
    <message>
        <source>スペクトルがまだ計算されていません</source>
        <translation>No spectrum has been computed yet</translation>
    </message>
    <message>
        <source>一次線を計算しています…</source>
        <translation>Computing the primary…</translation>
    </message>
    <message>
        <source>%1 %2 mg/cm²</source>
        <translation>%1 %2 mg/cm²</translation>
    </message>
    <message>
        <source>%1 mm</source>
        <translation>%1 mm</translation>
    </message>
    <message>
        <source>#%1</source>
        <translation>#%1</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1 µGy</source>
        <translation>%1 µGy</translation>
    </message>
    <message>
        <source>%1 kV、%2 mAs の画像 (%3 × %4 素子)</source>
        <translation>Image at %1 kV, %2 mAs (%3 × %4 elements)</translation>
    </message>
    <message>
        <source>DICOM で保存…</source>
        <translation>Save DICOM…</translation>
    </message>
    <message>
        <source>コンソールの画像を DICOM で保存</source>
        <translation>Save the console image as DICOM</translation>
    </message>
    <message>
        <source>DICOM ファイル (*.dcm)</source>
        <translation>DICOM files (*.dcm)</translation>
    </message>
    <message>
        <source>検出器を変えました。受像面の画像は新しく始まります。</source>
        <translation>Detector changed. The receptor&apos;s images start anew.</translation>
    </message>
    <message>
        <source>空気カーマ (理想)</source>
        <translation>Air kerma (ideal)</translation>
    </message>
    <message>
        <source>エネルギー (理想)</source>
        <translation>Energy (ideal)</translation>
    </message>
    <message>
        <source>CsI:Tl %1 mg/cm²</source>
        <translation>CsI:Tl %1 mg/cm²</translation>
    </message>
    <message>
        <source>Gd₂O₂S:Tb %1 mg/cm²</source>
        <translation>Gd₂O₂S:Tb %1 mg/cm²</translation>
    </message>
    <message>
        <source>a-Se %1 mg/cm²</source>
        <translation>a-Se %1 mg/cm²</translation>
    </message>
</context>
<context>
    <name>qolva::DoseMap</name>
    <message>
        <source>x (cm) →   深さ z (cm) ↓</source>
        <translation>x (cm) →   depth z (cm) ↓</translation>
    </message>
    <message>
        <source>nGy / 10⁶ 光子</source>
        <translation>nGy / 10⁶ photons</translation>
    </message>
</context>
<context>
    <name>qolva::DosePane</name>
    <message>
        <source>y 方向に平均</source>
        <translation>Mean over y</translation>
    </message>
    <message>
        <source>中央断面 (y = 20 cm)</source>
        <translation>Central slice (y = 20 cm)</translation>
    </message>
    <message>
        <source>+ 透過・散乱で出た 000000000000 keV</source>
        <translation>= absorbed 000000000000 keV</translation>
    </message>
    <message>
        <source>線量の図を保存</source>
        <translation>Save the dose picture</translation>
    </message>
    <message>
        <source>線量のデータを書き出す</source>
        <translation>Export the dose data</translation>
    </message>
    <message>
        <source>表示</source>
        <translation>Dose map</translation>
    </message>
    <message>
        <source>エネルギー収支</source>
        <translation>Energy balance</translation>
    </message>
    <message>
        <source>平均線量 (ファントム)</source>
        <translation>Mean dose (phantom)</translation>
    </message>
    <message>
        <source>骨 / 肺の平均線量</source>
        <translation>Mean dose, bone / lung</translation>
    </message>
    <message>
        <source>入口 / 出口線量比</source>
        <translation>Entrance-to-exit ratio</translation>
    </message>
    <message>
        <source>骨陰影の CNR</source>
        <translation>Bone shadow CNR</translation>
    </message>
    <message>
        <source>CNR² / 線量</source>
        <translation>CNR² per dose</translation>
    </message>
    <message>
        <source>入射 %1 keV
= 吸収 %2 keV
+ 透過・散乱で出た %3 keV</source>
        <translation>Incident %1 keV
= absorbed %2 keV
+ escaped %3 keV</translation>
    </message>
    <message>
        <source>
+ 追跡しなかった %1 keV</source>
        <translation>
+ not followed %1 keV</translation>
    </message>
    <message>
        <source>%1 / Gy</source>
        <translation>%1 / Gy</translation>
    </message>
    <message>
        <source>骨 %1</source>
        <translation>bone %1</translation>
    </message>
    <message>
        <source>線量は nGy / 10⁶ 光子。光電吸収は光子の全エネルギーを、非干渉性散乱は反跳電子のエネルギーをその場に与えます。CNR² / 線量は線量あたりの画像の良さです (大きいほど良い)。CNR の雑音は、骨の両側の水の領域それぞれの平均のまわりの画素のばらつきです。± は統計的な不確かさ (標準偏差) で、%1 光子未満では数値を示しません。</source>
        <translation>Doses in nGy per 10⁶ photons. A photoelectric absorption leaves the photon&apos;s whole energy where it happens, an incoherent scattering the recoil electron&apos;s. CNR² per dose is the image a unit of dose buys: the larger, the better. The CNR&apos;s noise is the pixels&apos; spread about the mean of their own water region, on either side of the bone. ± is the statistical uncertainty (one standard deviation); below %1 photons no figures are shown.</translation>
    </message>
    <message>
        <source>骨 %1
肺 %2</source>
        <translation>bone %1
lung %2</translation>
    </message>
    <message>
        <source>深さ (cm)、中心軸 x = y = 20 cm</source>
        <translation>Depth (cm) on the central axis x = y = 20 cm</translation>
    </message>
    <message>
        <source>線量 (nGy / 10⁶ 光子)</source>
        <translation>Dose (nGy per 10⁶ photons)</translation>
    </message>
    <message>
        <source>線量</source>
        <translation>Dose</translation>
    </message>
</context>
<context>
    <name>qolva::ExperimentControl</name>
    <message>
        <source>照射野を %1 × %2 cm、焦点-表面間距離を %3 cm にしました。集計は新しく始まります。</source>
        <translation>Field set to %1 × %2 cm and focus-surface distance to %3 cm. The tallies start anew.</translation>
    </message>
</context>
<context>
    <name>qolva::ExposurePane</name>
    <message>
        <source>照射条件と線量の図を保存</source>
        <translation>Save the exposure picture</translation>
    </message>
    <message>
        <source>照射条件と線量のデータを書き出す</source>
        <translation>Export the exposure data</translation>
    </message>
    <message>
        <source>管電流時間積 (mAs)</source>
        <translation>Tube current-time product (mAs)</translation>
    </message>
    <message>
        <source>出力 Y_ref (µGy/mAs)</source>
        <translation>Output Y_ref (µGy/mAs)</translation>
    </message>
    <message>
        <source>出力の電圧の指数 n</source>
        <translation>Voltage exponent of the output n</translation>
    </message>
    <message>
        <source>目標の到達線量指標 EIT</source>
        <translation>Target exposure index EIT</translation>
    </message>
    <message>
        <source>検出器の画素ピッチ (mm)</source>
        <translation>Detector pixel pitch (mm)</translation>
    </message>
    <message>
        <source>光子は変わらず、集計も新しく始まりません。数値の尺度だけが変わります。</source>
        <translation>No photon changes and no tally starts anew: only the scale of the figures changes.</translation>
    </message>
    <message>
        <source>焦点-表面間距離と照射野</source>
        <translation>Focus-surface distance and field</translation>
    </message>
    <message>
        <source>管球出力 Y (1 m、空気中)</source>
        <translation>Tube output Y (1 m, free in air)</translation>
    </message>
    <message>
        <source>入射空気カーマ Ki</source>
        <translation>Incident air kerma Ki</translation>
    </message>
    <message>
        <source>入射フルエンス Φ</source>
        <translation>Incident fluence Φ</translation>
    </message>
    <message>
        <source>照射の光子数 N</source>
        <translation>Photons in the exposure N</translation>
    </message>
    <message>
        <source>面積空気カーマ積 KAP</source>
        <translation>Kerma-area product KAP</translation>
    </message>
    <message>
        <source>後方散乱係数 BSF</source>
        <translation>Backscatter factor BSF</translation>
    </message>
    <message>
        <source>入射表面空気カーマ ESAK</source>
        <translation>Entrance surface air kerma ESAK</translation>
    </message>
    <message>
        <source>平均線量 (ファントム)</source>
        <translation>Mean dose (phantom)</translation>
    </message>
    <message>
        <source>骨 / 肺の平均線量</source>
        <translation>Mean dose of bone / lung</translation>
    </message>
    <message>
        <source>入口線量 (中心軸)</source>
        <translation>Entrance dose (central axis)</translation>
    </message>
    <message>
        <source>%1 µGy/mAs</source>
        <translation>%1 µGy/mAs</translation>
    </message>
    <message>
        <source>%1 光子/cm²</source>
        <translation>%1 photons/cm²</translation>
    </message>
    <message>
        <source>%1 µGy·cm²</source>
        <translation>%1 µGy·cm²</translation>
    </message>
    <message>
        <source>%1 (%2 個の履歴から)</source>
        <translation>%1 (from %2 histories)</translation>
    </message>
    <message>
        <source>%1 µGy</source>
        <translation>%1 µGy</translation>
    </message>
    <message>
        <source>骨 %1</source>
        <translation>bone %1</translation>
    </message>
    <message>
        <source>%1 mGy</source>
        <translation>%1 mGy</translation>
    </message>
    <message>
        <source>FSD %1 cm、照射野 %2 × %3 cm</source>
        <translation>FSD %1 cm, field %2 × %3 cm</translation>
    </message>
    <message>
        <source>スペクトルがまだ計算されていません</source>
        <translation>No spectrum has been computed yet</translation>
    </message>
    <message>
        <source>%1 kV、%2 mAs の 1 回の照射</source>
        <translation>One exposure at %1 kV and %2 mAs</translation>
    </message>
    <message>
        <source>%1 光子</source>
        <translation>%1 photons</translation>
    </message>
    <message>
        <source>%1 µGy·cm²
(%2 Gy·cm²)</source>
        <translation>%1 µGy·cm²
(%2 Gy·cm²)</translation>
    </message>
    <message>
        <source>µGy</source>
        <translation>µGy</translation>
    </message>
    <message>
        <source>mGy</source>
        <translation>mGy</translation>
    </message>
    <message>
        <source>骨 %1
肺 %2</source>
        <translation>bone %1
lung %2</translation>
    </message>
    <message>
        <source>%1 から %2 までの数</source>
        <translation>a number from %1 to %2</translation>
    </message>
    <message>
        <source>%1 を %2 にしました。光子と集計はそのままで、数値の尺度だけが変わります。</source>
        <translation>%1 is now %2. The photons and the tallies stay as they are: only the scale of the figures changes.</translation>
    </message>
    <message>
        <source>%1 は %2です。「%3」は使わず、%4 のままにしました。</source>
        <translation>%1 takes %2: “%3” was not used, and it stays %4.</translation>
    </message>
    <message>
        <source>目標の CNR</source>
        <translation>Target CNR</translation>
    </message>
    <message>
        <source>検出器の空気カーマ Kd (中心)</source>
        <translation>Detector air kerma Kd (centre)</translation>
    </message>
    <message>
        <source>到達線量指標 EI / 偏差指標 DI</source>
        <translation>Exposure index EI / deviation index DI</translation>
    </message>
    <message>
        <source>AEC の mAs</source>
        <translation>mAs of the AEC</translation>
    </message>
    <message>
        <source>AEC の mAs での</source>
        <translation>At the mAs of the AEC</translation>
    </message>
    <message>
        <source>検出器素子あたりの光子</source>
        <translation>Photons per detector element</translation>
    </message>
    <message>
        <source>骨陰影の CNR</source>
        <translation>Bone shadow CNR</translation>
    </message>
    <message>
        <source>EI %1 (EIT %2)、DI %3</source>
        <translation>EI %1 (EIT %2), DI %3</translation>
    </message>
    <message>
        <source>%1 mAs</source>
        <translation>%1 mAs</translation>
    </message>
    <message>
        <source>ESAK %1
平均線量 %2</source>
        <translation>ESAK %1
mean dose %2</translation>
    </message>
    <message>
        <source>%1 光子 (%2 mm 角)、SNR %3</source>
        <translation>%1 photons (%2 mm square), SNR %3</translation>
    </message>
    <message>
        <source>%1 (CNR %2 には %3 mAs)</source>
        <translation>%1 (CNR %2 at %3 mAs)</translation>
    </message>
    <message>
        <source>CNR、ESAK (µGy)</source>
        <translation>CNR, ESAK (µGy)</translation>
    </message>
    <message>
        <source>骨陰影の CNR (∝ √mAs)</source>
        <translation>Bone shadow CNR (∝ √mAs)</translation>
    </message>
    <message>
        <source>ESAK (µGy, ∝ mAs)</source>
        <translation>ESAK (µGy, ∝ mAs)</translation>
    </message>
    <message>
        <source>Y = Y_ref·(V / 80 kV)^n·F は 1 m、空気中の mAs あたりの空気カーマ、F は同じ電圧で固有ろ過 2.5 mmAl だけのビームと比べたろ過の効果です。Ki = Y·mAs·(100 cm / FSD)²、ESAK = Ki·BSF。線量は光子あたりの線量の N 倍です。EI = 100·Kd (µGy、検出器の線質補正なし)、DI = 10·log10(EI / EIT)、AEC は Kd を EIT / 100 µGy にする mAs です。mAs と出力の較正は数値の尺度を変えるだけで、光子も集計も変えません。FSD と照射野は受像面タブで設定します。± は標準偏差で、%1 光子未満では数値を示しません。</source>
        <translation>Y = Y_ref·(V / 80 kV)^n·F is the air kerma per mAs at 1 m, free in air; F is the effect of the filtration against a beam of the same voltage with only 2.5 mm Al inherent. Ki = Y·mAs·(100 cm / FSD)², ESAK = Ki·BSF. The doses are the dose per photon times N. EI = 100·Kd (µGy, no correction of the detector for the beam quality), DI = 10·log10(EI / EIT), and the AEC&apos;s mAs brings Kd to EIT / 100 µGy. The mAs and the output calibration only scale the figures; they change no photon and no tally. The FSD and the field are set in the image receptor tab. ± is one standard deviation; below %1 photons no figure is shown.</translation>
    </message>
    <message>
        <source>グリッドの後ろ</source>
        <translation>Behind the grid</translation>
    </message>
    <message>
        <source>AEC %1 mAs (グリッドなしの %2 倍)
ブッキー係数 %3、EI %4
CNR %5 (目標には %6 mAs)</source>
        <translation>AEC %1 mAs (%2 × without)
Bucky factor %3, EI %4
CNR %5 (%6 mAs for the target)</translation>
    </message>
    <message>
        <source>グリッドなし</source>
        <translation>No grid</translation>
    </message>
    <message>
        <source>mAs</source>
        <translation>mAs</translation>
    </message>
    <message>
        <source>照射条件と線量</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>検出器</source>
        <translation>Detector</translation>
    </message>
    <message>
        <source>%1 の信号 (RQA5 で較正)
空気カーマでは EI %2</source>
        <translation>On the signal of %1 (calibrated in RQA5)
On the air kerma, EI %2</translation>
    </message>
    <message>
        <source>%1 %2 mg/cm²</source>
        <translation>%1 %2 mg/cm²</translation>
    </message>
    <message>
        <source>空気カーマ以外の検出器では、EI = 100 × (中心での検出器の信号) / (RQA5 での 1 µGy あたりの信号) で、DI と AEC もこの信号によります。その下の EI は同じ照射の 100·Kd です。</source>
        <translation>For a detector other than the air kerma, EI = 100 × (the detector&apos;s signal at the centre) / (its signal per µGy in RQA5), and DI and the AEC follow that signal too. The EI below is 100·Kd of the same exposure.</translation>
    </message>
</context>
<context>
    <name>qolva::FastStudyBar</name>
    <message>
        <source>高速計算の光子数</source>
        <translation>Fast study photons</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>高速計算</source>
        <translation>Fast study</translation>
    </message>
    <message>
        <source>受像面と線量のために、今の設定の光子を全コアで追跡します（シミュレーションウィンドウの計数とヒストグラムは変わりません）</source>
        <translation>Follows photons of the settings in use on every core, for the receptor and the dose (the simulation window&apos;s counters and histogram stay as they are)</translation>
    </message>
    <message>
        <source>高速計算の光子数 &apos;%1&apos; は使えません。1 から 10⁹ までの整数を入れてください。</source>
        <translation>Fast study photons &apos;%1&apos; cannot be used: give a whole number from 1 to 10⁹.</translation>
    </message>
    <message>
        <source>高速計算にはスペクトルが必要です。設定ウィンドウで「OK」を押してください。</source>
        <translation>A fast study needs a spectrum: press &quot;OK&quot; in the settings window.</translation>
    </message>
    <message>
        <source>高速計算を始められませんでした (%1)。</source>
        <translation>The fast study could not be started (%1).</translation>
    </message>
    <message>
        <source>高速計算: %1 個の光子を %2 コアで追跡しています。受像面と線量の集計に加えます。</source>
        <translation>Fast study: following %1 photons on %2 cores, for the receptor and the dose.</translation>
    </message>
    <message>
        <source>高速計算は失敗しました (%1)。集計には何も加えていません。</source>
        <translation>The fast study failed (%1). Nothing was added to the tallies.</translation>
    </message>
    <message>
        <source>高速計算を中止しました。それまでに追跡した %1 個の光子 (%2 個のうち) を受像面と線量の集計に加えました。</source>
        <translation>Fast study cancelled. The %1 photons followed until then (of %2) were added to the receptor and the dose.</translation>
    </message>
    <message>
        <source>高速計算: %1 個の光子を受像面と線量の集計に加えました (%2 コア、%3 秒、毎秒 %4 個)。</source>
        <translation>Fast study: %1 photons added to the receptor and the dose (%2 cores, %3 s, %4 per second).</translation>
    </message>
    <message>
        <source>設定が変わったので高速計算を中止しました。その光子は前の設定のものなので、集計に加えていません。</source>
        <translation>The settings changed, so the fast study was cancelled. Its photons are of the settings before and were not added to the tallies.</translation>
    </message>
</context>
<context>
    <name>qolva::HelpWindow</name>
    <message>
        <source>Qolva ヘルプ</source>
        <translation>Qolva help</translation>
    </message>
</context>
<context>
    <name>qolva::LessonsPane</name>
    <message>
        <source>ja</source>
        <comment>the language code of this translation</comment>
        <translation>en</translation>
    </message>
    <message>
        <source>光子が足りません: %1 個のうち %2 個</source>
        <translation>too few photons: %2 of %1</translation>
    </message>
    <message>
        <source>管電圧 (kV)</source>
        <translation>voltage (kV)</translation>
    </message>
    <message>
        <source>固有ろ過 (mm Al)</source>
        <translation>inherent filtration (mm Al)</translation>
    </message>
    <message>
        <source>付加 Al (mm)</source>
        <translation>added aluminium (mm)</translation>
    </message>
    <message>
        <source>付加 Cu (mm)</source>
        <translation>added copper (mm)</translation>
    </message>
    <message>
        <source>空気間隙 (cm)</source>
        <translation>air gap (cm)</translation>
    </message>
    <message>
        <source>照射野 X (cm)</source>
        <translation>field X (cm)</translation>
    </message>
    <message>
        <source>照射野 Y (cm)</source>
        <translation>field Y (cm)</translation>
    </message>
    <message>
        <source>焦点-表面間距離 (cm)</source>
        <translation>focus-surface distance (cm)</translation>
    </message>
    <message>
        <source>グリッド比 (0 はグリッドなし)</source>
        <translation>grid ratio (0 for no grid)</translation>
    </message>
    <message>
        <source>mAs</source>
        <translation>mAs</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>%1: 手順は %2、実行は %3</source>
        <translation>%1: the step asks for %2, the run had %3</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>正解です (この実行の値: %1)</source>
        <translation>Right (the run&apos;s figure: %1)</translation>
    </message>
    <message>
        <source>違います。%1</source>
        <translation>Not right. %1</translation>
    </message>
    <message>
        <source>数値として読めません</source>
        <translation>This is not a number</translation>
    </message>
    <message>
        <source>この実行にはこの値がありません</source>
        <translation>This run has no such figure</translation>
    </message>
    <message>
        <source>手順 %1 がまだ済んでいません:</source>
        <translation>Step %1 is not done yet:</translation>
    </message>
    <message>
        <source>目標: %1</source>
        <translation>Goal: %1</translation>
    </message>
    <message>
        <source>管電圧 %1 kV</source>
        <translation>%1 kV</translation>
    </message>
    <message>
        <source>固有ろ過 %1 mm Al</source>
        <translation>inherent filtration %1 mm Al</translation>
    </message>
    <message>
        <source>付加 Al %1 mm</source>
        <translation>added aluminium %1 mm</translation>
    </message>
    <message>
        <source>付加 Cu %1 mm</source>
        <translation>added copper %1 mm</translation>
    </message>
    <message>
        <source>空気間隙 %1 cm</source>
        <translation>air gap %1 cm</translation>
    </message>
    <message>
        <source>照射野 X %1 cm</source>
        <translation>field X %1 cm</translation>
    </message>
    <message>
        <source>照射野 Y %1 cm</source>
        <translation>field Y %1 cm</translation>
    </message>
    <message>
        <source>焦点-表面間距離 %1 cm</source>
        <translation>focus-surface distance %1 cm</translation>
    </message>
    <message>
        <source>%1 mAs</source>
        <translation>%1 mAs</translation>
    </message>
    <message>
        <source>グリッド比 %1</source>
        <translation>grid ratio %1</translation>
    </message>
    <message>
        <source>グリッドなし</source>
        <translation>no grid</translation>
    </message>
    <message>
        <source>高速計算で光子 %1 個以上</source>
        <translation>at least %1 photons by a fast study</translation>
    </message>
    <message>
        <source>光子 %1 個以上</source>
        <translation>at least %1 photons</translation>
    </message>
    <message>
        <source>手順 %1: %2
(%3)</source>
        <translation>Step %1: %2
(%3)</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>問 %1 (手順 %2): %3</source>
        <translation>Question %1 (step %2): %3</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>教師用メモ</source>
        <translation>Teacher&apos;s note</translation>
    </message>
    <message>
        <source>統計的不確かさの範囲で正解です (この実行の値: %1)。光子を増やすと値がはっきりします</source>
        <translation>Right within the statistical uncertainty (the run&apos;s figure: %1); more photons would make the figure sharper</translation>
    </message>
    <message>
        <source>%1 の系列がまだ計算されていません (系列タブ)</source>
        <translation>No series of %1 has been run yet (the Series tab)</translation>
    </message>
    <message>
        <source>系列の設定: 手順は %1、計算された系列は %2</source>
        <translation>Series setting: the step asks for %1, the series run steps through %2</translation>
    </message>
    <message>
        <source>系列に %1 の点がありません</source>
        <translation>The series has no point at %1</translation>
    </message>
    <message>
        <source>系列: %1 を %2、1 点あたり光子 %3 個以上</source>
        <translation>series: %1 at %2, at least %3 photons a point</translation>
    </message>
    <message>
        <source>系列タブに設定</source>
        <translation>Set up in the Series tab</translation>
    </message>
    <message>
        <source>ワークシートを保存</source>
        <translation>Save worksheet</translation>
    </message>
    <message>
        <source>PDF 文書 (*.pdf)</source>
        <translation>PDF documents (*.pdf)</translation>
    </message>
    <message>
        <source>氏名:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>ワークシートを保存 (PDF)…</source>
        <translation>Save worksheet (PDF)…</translation>
    </message>
    <message>
        <source>実習が選ばれていません</source>
        <translation>no lesson is chosen</translation>
    </message>
    <message>
        <source>実習</source>
        <translation>Lessons</translation>
    </message>
    <message>
        <source>数値として読めません。小数点にはコンマではなくピリオドを使ってください (3,1 ではなく 3.1)</source>
        <translation>Cannot be read as a number. Write the decimal point as a point, not a comma (3.1, not 3,1)</translation>
    </message>
    <message>
        <source>選択肢の番号で答えてください (例: 2、複数なら 1, 3)</source>
        <translation>Answer with the number of an option (for example 2, or 1, 3 for several)</translation>
    </message>
    <message>
        <source>予想を記録しました</source>
        <translation>Your prediction is recorded</translation>
    </message>
    <message>
        <source>実行の値の差が統計的不確かさより小さく、選択肢を判定できません。光子を増やしてください</source>
        <translation>The runs differ by less than their statistical uncertainty, so the options cannot be told apart: run more photons</translation>
    </message>
    <message>
        <source>まだ実行していません</source>
        <translation>Not run yet</translation>
    </message>
    <message>
        <source>1 回の実行の手順に %1 の系列が記録されています</source>
        <translation>a series of %1 was kept for a step of one run</translation>
    </message>
    <message>
        <source>(手順をやり直す前の実行で判定しました。もう一度確認してください)</source>
        <translation>(judged on an earlier run of the step: check again)</translation>
    </message>
    <message>
        <source>実習の記録を保存できませんでした: %1</source>
        <translation>The lesson record could not be saved: %1</translation>
    </message>
    <message>
        <source>実習の記録を読めませんでした (%1)。%2 に残し、新しく始めます</source>
        <translation>The lesson record could not be read (%1). It was kept as %2; starting afresh</translation>
    </message>
    <message>
        <source>%1 は保存しましたが、%2 を保存できませんでした: %3</source>
        <translation>%1 was saved, but %2 could not be: %3</translation>
    </message>
    <message>
        <source>正解です</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>実行の前に予想に答えてください (問 %1)</source>
        <translation>Answer the predictions before the run (question %1)</translation>
    </message>
    <message>
        <source>実行済み: 系列 %1 点 (%2 回目の実行)</source>
        <translation>Run: a series of %1 points (run %2)</translation>
    </message>
    <message>
        <source>光子 %1 個</source>
        <translation>%1 photons</translation>
    </message>
    <message>
        <source>実行済み (%1 回目の実行): %2</source>
        <translation>Run (run %1): %2</translation>
    </message>
    <message>
        <source>実行しましたが、手順の設定と違います:</source>
        <translation>Run, but not at the step&apos;s settings:</translation>
    </message>
    <message>
        <source>予想: %1</source>
        <translation>Prediction: %1</translation>
    </message>
    <message>
        <source>判定できません (光子を増やしてください)</source>
        <translation>cannot be told (run more photons)</translation>
    </message>
    <message>
        <source>実行の結果: %1</source>
        <translation>What the run gave: %1</translation>
    </message>
    <message>
        <source>予想を記録しました。手順 %1 を実行すると結果と並べて示します</source>
        <translation>Prediction kept; once step %1 is run it is shown beside the result</translation>
    </message>
    <message>
        <source>手順 %1 の予想にまだ答えていないため、この実行は手順 %1 の実行として記録しませんでした</source>
        <translation>The predictions of step %1 are not answered yet, so this run was not kept as the run of step %1</translation>
    </message>
    <message>
        <source>問 %1 (手順 %2 の実行の前に予想): %3</source>
        <translation>Question %1 (predict before running step %2): %3</translation>
    </message>
    <message>
        <source>%1. %2</source>
        <translation>%1. %2</translation>
    </message>
    <message>
        <source>実習ファイルを検査</source>
        <translation>Check a lesson file</translation>
    </message>
    <message>
        <source>実習ファイル (*.json)</source>
        <translation>Lesson files (*.json)</translation>
    </message>
    <message>
        <source>実習を読み直しました: %1 件、読み込めなかったファイル %2 件</source>
        <translation>Lessons read again: %1, files refused: %2</translation>
    </message>
    <message>
        <source>%1 には誤りがあります (実習タブの一覧)</source>
        <translation>%1 has an error (listed in the Lessons tab)</translation>
    </message>
    <message>
        <source>%1 には誤りはありません</source>
        <translation>%1 has no error</translation>
    </message>
    <message>
        <source>検査した実習ファイル:</source>
        <translation>Lesson file checked:</translation>
    </message>
    <message>
        <source>%1: 誤りはありません (実習 %2、手順 %3、問 %4)</source>
        <translation>%1: no error (lesson %2, %3 steps, %4 questions)</translation>
    </message>
    <message>
        <source>読み込めなかった実習 (%1 ファイル):</source>
        <translation>Lessons that could not be read (%1 files):</translation>
    </message>
    <message>
        <source>実習を読み直す</source>
        <translation>Reload lessons</translation>
    </message>
    <message>
        <source>実習ファイルを検査…</source>
        <translation>Check a lesson file…</translation>
    </message>
    <message>
        <source>ファイル: %1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>実行 (%1 回目) %2 = %3: %4</source>
        <translation>Run %1, %2 = %3: %4</translation>
    </message>
    <message>
        <source>実行 (%1 回目): %2</source>
        <translation>Run %1: %2</translation>
    </message>
    <message>
        <source>(手順をやり直す前の実行で判定しました)</source>
        <translation>(judged on a run of the step before it was run again)</translation>
    </message>
</context>
<context>
    <name>qolva::ReceptorPane</name>
    <message>
        <source>合計 (一次線 + 散乱線)</source>
        <translation>Total (primary + scatter)</translation>
    </message>
    <message>
        <source>一次線</source>
        <translation>Primary</translation>
    </message>
    <message>
        <source>散乱線</source>
        <translation>Scatter</translation>
    </message>
    <message>
        <source>エアギャップを %1 cm にしました。受像面の画像は新しく始まります。</source>
        <translation>Air gap set to %1 cm; the receptor images start afresh.</translation>
    </message>
    <message>
        <source>(一次線 0000000000、散乱線 0000000000)</source>
        <translation>(primary 0000000000, scatter 0000000000)</translation>
    </message>
    <message>
        <source>受像面の図を保存</source>
        <translation>Save the receptor picture</translation>
    </message>
    <message>
        <source>受像面のデータを書き出す</source>
        <translation>Export the receptor data</translation>
    </message>
    <message>
        <source>エアギャップ</source>
        <translation>Air gap</translation>
    </message>
    <message>
        <source>受像面に達した光子</source>
        <translation>Photons on the receptor</translation>
    </message>
    <message>
        <source>散乱線/一次線 (中心)</source>
        <translation>Scatter-to-primary (centre)</translation>
    </message>
    <message>
        <source>骨のコントラスト</source>
        <translation>Bone contrast</translation>
    </message>
    <message>
        <source>肺のコントラスト</source>
        <translation>Lung contrast</translation>
    </message>
    <message>
        <source>%1
(一次線 %2、散乱線 %3)</source>
        <translation>%1
(primary %2, scatter %3)</translation>
    </message>
    <message>
        <source>散乱線を含む %1</source>
        <translation>with scatter %1</translation>
    </message>
    <message>
        <source>一次線のみ %1
散乱線を含む %2</source>
        <translation>primary only %1
with scatter %2</translation>
    </message>
    <message>
        <source>x (cm)、y = 19〜21 cm</source>
        <translation>x (cm), y = 19 to 21 cm</translation>
    </message>
    <message>
        <source>画素のエネルギー (keV)</source>
        <translation>Energy per pixel (keV)</translation>
    </message>
    <message>
        <source>照射野 (x × y)</source>
        <translation>Field (x × y)</translation>
    </message>
    <message>
        <source>焦点-表面間距離</source>
        <translation>Focus-surface distance</translation>
    </message>
    <message>
        <source>受像面</source>
        <translation>Image receptor</translation>
    </message>
    <message>
        <source>散乱線/一次線 (水)</source>
        <translation>Scatter-to-primary (water)</translation>
    </message>
    <message>
        <source>散乱線/一次線は中心 (x, y 19〜21 cm、肺ブロックの 1〜3 cm 横) と、両方の物体から離れた水 (x 16〜18 cm、y 19〜21 cm) の 4 × 4 画素のエネルギーの比です。コントラストは陰影とそのすぐ横の水の、画素あたりのエネルギーの差の比です (一次線のみ / 散乱線を含む)。画像は X 線写真のように、多くのエネルギーが届いた所ほど黒く表示します。± は統計的な不確かさ (標準偏差) で、%1 光子未満では数値を示しません。ギャップが小さいと、出口面の近くで骨の陰影の中に生まれた散乱線がすぐ下に届いて陰影のぼやけた写しを作るので、散乱線の画像にも骨が写り、ギャップを広げるとその写しが広がって消えるため、合計のコントラストは初めは下がり、散乱線が薄くなるにつれて上がります。</source>
        <translation>Scatter-to-primary: the ratio of energy in 4 × 4 pixels at the centre (x, y 19 to 21 cm, 1 to 3 cm beside the lung block) and in the water clear of both objects (x 16 to 18 cm, y 19 to 21 cm). Contrast: the difference in energy per pixel between a shadow and the water right beside it, over the water&apos;s (primary only / with scatter). The images are shown as a radiograph is read: the more energy arrived, the darker. ± is the statistical uncertainty (one standard deviation); below %1 photons no figures are shown. At a small gap the scatter made near the exit surface, inside the bone&apos;s shadow, lands just below where it was made and forms a blurred copy of that shadow, so the scatter image shows the bone too; a wider gap spreads the copy out until it is gone, so the total contrast first falls, then rises as the scatter thins.</translation>
    </message>
</context>
<context>
    <name>qolva::ScatterControlPane</name>
    <message>
        <source>散乱線除去の図を保存</source>
        <translation>Save the scatter-control picture</translation>
    </message>
    <message>
        <source>散乱線除去のデータを書き出す</source>
        <translation>Export the scatter-control data</translation>
    </message>
    <message>
        <source>このグリッドは使えません (%1)。グリッドは元のままです。</source>
        <translation>This grid cannot be used (%1); the grid stays as it was.</translation>
    </message>
    <message>
        <source>グリッドを %1 にしました。受像面の画像は新しく始まります。</source>
        <translation>Grid set to %1; the receptor images start afresh.</translation>
    </message>
    <message>
        <source>グリッドを外しました。受像面の画像は新しく始まります。</source>
        <translation>Grid taken away; the receptor images start afresh.</translation>
    </message>
    <message>
        <source>繊維</source>
        <translation>fibre</translation>
    </message>
    <message>
        <source>アルミニウム</source>
        <translation>aluminium</translation>
    </message>
    <message>
        <source>平行</source>
        <translation>parallel</translation>
    </message>
    <message>
        <source>集束距離 %1 cm</source>
        <translation>focused at %1 cm</translation>
    </message>
    <message>
        <source>%1:1、%2 本/cm、鉛箔 %3 µm、中間物質 %4、%5</source>
        <translation>%1:1, %2 lines/cm, %3 µm lead strips, %4 interspace, %5</translation>
    </message>
    <message>
        <source>%1、偏位 %2 cm</source>
        <translation>%1, decentred %2 cm</translation>
    </message>
    <message>
        <source>%1、裏返し</source>
        <translation>%1, upside down</translation>
    </message>
    <message>
        <source>合計 (グリッドなし)</source>
        <translation>Total without grid</translation>
    </message>
    <message>
        <source>合計 (グリッドあり)</source>
        <translation>Total with grid</translation>
    </message>
    <message>
        <source>x (cm)、y = 19〜21 cm</source>
        <translation>x (cm), y = 19 to 21 cm</translation>
    </message>
    <message>
        <source>画素のエネルギー (keV)</source>
        <translation>Energy per pixel (keV)</translation>
    </message>
    <message>
        <source>照射野と焦点</source>
        <translation>Field and focus</translation>
    </message>
    <message>
        <source>グリッド</source>
        <translation>Grid</translation>
    </message>
    <message>
        <source>6:1〜12:1 は 40 本/cm、鉛箔 36 µm、アルミニウム、集束距離 100 cm</source>
        <translation>6:1 to 12:1: 40 lines/cm, 36 µm lead, aluminium, focused at 100 cm</translation>
    </message>
    <message>
        <source>グリッドの効果 (中心 4 × 4 画素)</source>
        <translation>What the grid does (central 4 × 4 pixels)</translation>
    </message>
    <message>
        <source>グリッドを使う</source>
        <translation>Use a grid</translation>
    </message>
    <message>
        <source>%1:1</source>
        <translation>%1:1</translation>
    </message>
    <message>
        <source>任意</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source> 本/cm</source>
        <translation> lines/cm</translation>
    </message>
    <message>
        <source>平行グリッド (集束なし)</source>
        <translation>Parallel grid (not focused)</translation>
    </message>
    <message>
        <source>裏返し</source>
        <translation>Upside down</translation>
    </message>
    <message>
        <source>照射野 (x × y)</source>
        <translation>Field (x × y)</translation>
    </message>
    <message>
        <source>焦点-表面間距離</source>
        <translation>Focus-surface distance</translation>
    </message>
    <message>
        <source>種類</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>グリッド比</source>
        <translation>Grid ratio</translation>
    </message>
    <message>
        <source>格子密度</source>
        <translation>Strip density</translation>
    </message>
    <message>
        <source>鉛箔の厚さ</source>
        <translation>Strip thickness</translation>
    </message>
    <message>
        <source>中間物質</source>
        <translation>Interspace</translation>
    </message>
    <message>
        <source>集束距離</source>
        <translation>Focus distance</translation>
    </message>
    <message>
        <source>偏位 (横)</source>
        <translation>Decentring (x)</translation>
    </message>
    <message>
        <source>グリッドなし</source>
        <translation>Without grid</translation>
    </message>
    <message>
        <source>グリッドあり</source>
        <translation>With grid</translation>
    </message>
    <message>
        <source>画像の光子</source>
        <translation>Photons imaged</translation>
    </message>
    <message>
        <source>散乱線/一次線</source>
        <translation>Scatter-to-primary</translation>
    </message>
    <message>
        <source>骨のコントラスト</source>
        <translation>Bone contrast</translation>
    </message>
    <message>
        <source>肺のコントラスト</source>
        <translation>Lung contrast</translation>
    </message>
    <message>
        <source>一次線透過率 Tp</source>
        <translation>Primary transmission Tp</translation>
    </message>
    <message>
        <source>散乱線透過率 Ts</source>
        <translation>Scatter transmission Ts</translation>
    </message>
    <message>
        <source>全透過率 Tt</source>
        <translation>Total transmission Tt</translation>
    </message>
    <message>
        <source>ブッキー係数 B = 1/Tt</source>
        <translation>Bucky factor B = 1/Tt</translation>
    </message>
    <message>
        <source>コントラスト改善度 K = Tp/Tt</source>
        <translation>Contrast improvement K = Tp/Tt</translation>
    </message>
    <message>
        <source>選択度 Σ = Tp/Ts</source>
        <translation>Selectivity Σ = Tp/Ts</translation>
    </message>
    <message>
        <source>Q = Tp²/Tt</source>
        <translation>Q = Tp²/Tt</translation>
    </message>
    <message>
        <source>6:1〜12:1 のグリッドは 40 本/cm、鉛箔 36 µm、中間物質アルミニウム、集束距離 100 cm です。どの数値も中心の 4 × 4 画素 (x, y 19〜21 cm) に届いたエネルギーの比です。Tp = Ep,グリッド / Ep、Ts = Es,グリッド / Es、Tt = (Ep,グリッド + Es,グリッド) / (Ep + Es)。ブッキー係数 B はグリッドを入れて同じ濃度を得るのに要る線量の倍率、K はコントラストが何倍になるか、Σ はグリッドが一次線と散乱線をどれだけ選り分けるかです。コントラストは散乱線を含む合計の画像のものです。二つの画像は同じ濃度目盛りで示します。集束グリッドを裏返すか、焦点を外すと、端ほど一次線が鉛箔に遮られ (カットオフ)、プロファイルの両端が下がり、画像の両端が白くなります。± は統計的な不確かさ (標準偏差) で、%1 光子未満では数値を示しません。</source>
        <translation>The 6:1 to 12:1 grids have 40 lines/cm, 36 µm lead strips, an aluminium interspace and a focus distance of 100 cm. Every figure is a ratio of the energy reaching the central 4 × 4 pixels (x, y 19 to 21 cm): Tp = Ep,grid / Ep, Ts = Es,grid / Es, Tt = (Ep,grid + Es,grid) / (Ep + Es). The Bucky factor B is how much more exposure the grid needs for the same film density, K how many times the contrast grows, and Σ how well the grid tells primary from scatter. The contrasts are those of the total image, scatter included. Both images are shown on the same grey scale. Turn a focused grid upside down or use it away from its focus distance, and the lead strips stop more primary the farther from the centre (cut-off): the profile falls at both sides and the image grows lighter there. ± is the statistical uncertainty (one standard deviation); below %1 photons no figures are shown.</translation>
    </message>
    <message>
        <source>一次線 (グリッドあり)</source>
        <translation>Primary with grid</translation>
    </message>
    <message>
        <source>アルミニウム</source>
        <comment>a choice in a list</comment>
        <translation>Aluminium</translation>
    </message>
    <message>
        <source>繊維</source>
        <comment>a choice in a list</comment>
        <translation>Fibre</translation>
    </message>
    <message>
        <source>カーボンファイバー</source>
        <translation>carbon fibre</translation>
    </message>
    <message>
        <source>%1、カバー %2 %3 mm × 2</source>
        <translation>%1, %2 covers 2 × %3 mm</translation>
    </message>
    <message>
        <source>なし</source>
        <comment>a choice in a list</comment>
        <translation>None</translation>
    </message>
    <message>
        <source>カーボンファイバー</source>
        <comment>a choice in a list</comment>
        <translation>Carbon fibre</translation>
    </message>
    <message>
        <source>グリッドの表と裏を覆う板。カーボンファイバーは炭素繊維 70 %・エポキシ樹脂 30 % (質量比)、1.55 g/cm³。アルミニウムは 2.699 g/cm³。カバーと中間物質は光子を減弱させるだけで、その中で生じる散乱線は追いません (アルミニウムの中間物質では、実測の Ts は減弱だけの計算より 2 割ほど高いと報告されています)。</source>
        <translation>The plates over the front and the back of the grid. Carbon fibre: 70 % carbon fibre and 30 % epoxy resin by mass, 1.55 g/cm³. Aluminium: 2.699 g/cm³. The covers and the interspace only attenuate the photons; the scatter made in them is not followed (with an aluminium interspace, measured Ts has been reported some 20 % higher than a calculation of attenuation alone).</translation>
    </message>
    <message>
        <source>一枚の厚さ t。カーボンファイバーは 0〜5 mm、アルミニウムは 0〜2 mm。光子は表と裏の二枚を、それぞれ t / cos θ の長さ通ります。</source>
        <translation>The thickness t of each cover: 0 to 5 mm of carbon fibre, 0 to 2 mm of aluminium. A photon crosses both, front and back, each along t / cos θ.</translation>
    </message>
    <message>
        <source>カバー</source>
        <translation>Cover</translation>
    </message>
    <message>
        <source>カバーの厚さ</source>
        <translation>Cover thickness</translation>
    </message>
    <message>
        <source>%1 %2 は %3 から %4 までの範囲の外です。グリッドは元のままです。</source>
        <translation>%1 %2 is outside its range, %3 to %4; the grid stays as it was.</translation>
    </message>
    <message>
        <source>散乱線除去</source>
        <translation>Scatter control</translation>
    </message>
    <message>
        <source>散乱線/一次線 (水)</source>
        <translation>Scatter-to-primary (water)</translation>
    </message>
</context>
<context>
    <name>qolva::SeriesPane</name>
    <message>
        <source>保存する系列がありません。先に系列を実行してください。</source>
        <translation>There is no series to save. Run a series first.</translation>
    </message>
    <message>
        <source>系列の図を保存</source>
        <translation>Save the series plot</translation>
    </message>
    <message>
        <source>系列のデータを保存</source>
        <translation>Save the series data</translation>
    </message>
    <message>
        <source>管電圧 (kV)</source>
        <translation>Tube voltage (kV)</translation>
    </message>
    <message>
        <source>付加 Al (mm)</source>
        <translation>Added Al (mm)</translation>
    </message>
    <message>
        <source>空気間隙 (cm)</source>
        <translation>Air gap (cm)</translation>
    </message>
    <message>
        <source>照射野の一辺 (cm)</source>
        <translation>Field side (cm)</translation>
    </message>
    <message>
        <source>グリッド比 (0 はグリッドなし)</source>
        <translation>Grid ratio (0 = no grid)</translation>
    </message>
    <message>
        <source>焦点-表面間距離 (cm)</source>
        <translation>Focus-surface distance (cm)</translation>
    </message>
    <message>
        <source>管電流時間積 (mAs)</source>
        <translation>Tube current-time product (mAs)</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>変える設定</source>
        <translation>Setting to vary</translation>
    </message>
    <message>
        <source>値 (コンマ区切り)</source>
        <translation>Values (comma-separated)</translation>
    </message>
    <message>
        <source>%1 個まで、例: 60, 80, 100, 120</source>
        <translation>Up to %1, e.g. 60, 80, 100, 120</translation>
    </message>
    <message>
        <source>1 点あたりの光子数</source>
        <translation>Photons per point</translation>
    </message>
    <message>
        <source>%1 から 10⁸ まで</source>
        <translation>%1 to 10⁸</translation>
    </message>
    <message>
        <source>図の値</source>
        <translation>Figure to plot</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>値ごとに、今の設定で別のシミュレーションを全コアで実行します（シミュレーションウィンドウの計数、ヒストグラム、集計は変わりません）</source>
        <translation>Runs a simulation of its own for each value, with the settings in use, on every core (the simulation window&apos;s counters, histogram and tallies do not change)</translation>
    </message>
    <message>
        <source>CSVで保存…</source>
        <translation>Save CSV…</translation>
    </message>
    <message>
        <source>PNGで保存…</source>
        <translation>Save PNG…</translation>
    </message>
    <message>
        <source>一つの設定だけを値ごとに変え、ほかは「実行」を押したときの設定のまま、値ごとに別の実行をします。縦の線は ±1σ の統計的不確かさです。二点の差がそれぞれの線より十分大きいときにだけ、差は光子の揺らぎではなく設定の効果と言えます。</source>
        <translation>One setting takes each value in turn; every other setting stays as it was when &quot;Run&quot; was pressed, and each value is a run of its own. The vertical bars are the ±1σ statistical uncertainties. Only where two points differ by much more than their bars is the difference an effect of the setting rather than the photons&apos; chance.</translation>
    </message>
    <message>
        <source>系列の値がありません。値をコンマで区切って入れてください (例: %1)。</source>
        <translation>The series has no values. Type values separated by commas (e.g. %1).</translation>
    </message>
    <message>
        <source>系列の値は %1 個までです (%2 個あります)。</source>
        <translation>A series takes at most %1 values (there are %2).</translation>
    </message>
    <message>
        <source>系列の値 &apos;%1&apos; は数ではありません。</source>
        <translation>The series value &apos;%1&apos; is not a number.</translation>
    </message>
    <message>
        <source>系列の値 &apos;%1&apos; は使えません (%2)。</source>
        <translation>The series value &apos;%1&apos; cannot be used (%2).</translation>
    </message>
    <message>
        <source>系列の値 &apos;%1&apos; は使えません。%2 は %3 から %4 %5 までです。</source>
        <translation>The series value &apos;%1&apos; cannot be used: %2 goes from %3 to %4 %5.</translation>
    </message>
    <message>
        <source>1 点あたりの光子数 &apos;%1&apos; は使えません。%2 から 10⁸ までの整数を入れてください。</source>
        <translation>Photons per point &apos;%1&apos; cannot be used. Type a whole number from %2 to 10⁸.</translation>
    </message>
    <message>
        <source>系列にはスペクトルが必要です。設定ウィンドウで「OK」を押してください。</source>
        <translation>A series needs a spectrum. Press &quot;OK&quot; in the settings window.</translation>
    </message>
    <message>
        <source>系列を始められませんでした (%1)。</source>
        <translation>The series could not be started (%1).</translation>
    </message>
    <message>
        <source>系列: %1 点、1 点あたり %2 個の光子を %3 コアで追跡しています。</source>
        <translation>Series: following %2 photons per point at %1 points on %3 cores.</translation>
    </message>
    <message>
        <source>系列は失敗しました (%1)。</source>
        <translation>The series failed (%1).</translation>
    </message>
    <message>
        <source>系列を中止しました。%1 点のうち %2 点を示します (最後の点は途中までのことがあります)。</source>
        <translation>The series was cancelled. %2 of %1 points are shown (the last may be partial).</translation>
    </message>
    <message>
        <source>系列が終わりました: %1 点、1 点あたり %2 個の光子 (%3 秒)。</source>
        <translation>The series has ended: %1 points, %2 photons per point (%3 s).</translation>
    </message>
    <message>
        <source>保存する系列がありません。</source>
        <translation>There is no series to save.</translation>
    </message>
    <message>
        <source>系列</source>
        <translation>Series</translation>
    </message>
</context>
<context>
    <name>qolva::SettingsWindow</name>
    <message>
        <source>照 射 条 件</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>ターゲット角度 = 12°</source>
        <translation>Target angle = 12°</translation>
    </message>
    <message>
        <source>Ｘ線管電圧</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>kV</source>
        <translation>kV</translation>
    </message>
    <message>
        <source>固有ろ過</source>
        <translation>Inherent</translation>
    </message>
    <message>
        <source>mmAl</source>
        <translation>mmAl</translation>
    </message>
    <message>
        <source>Alフィルタ</source>
        <translation>Al filter</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>銅フィルタ</source>
        <translation>Cu filter</translation>
    </message>
    <message>
        <source>焦点-被射体間距離 = 80cm</source>
        <translation>Focus-surface distance = 80cm</translation>
    </message>
    <message>
        <source>照射野 25×25cm at FSD</source>
        <translation>Field 25×25cm at FSD</translation>
    </message>
    <message>
        <source>被照射体 34×34×20 cm</source>
        <translation>Object 34×34×20 cm</translation>
    </message>
    <message>
        <source>水ファントム中に</source>
        <translation>A water phantom holding</translation>
    </message>
    <message>
        <source>棒状の骨組織，肺組織を封入</source>
        <translation>a bone rod and lung tissue</translation>
    </message>
    <message>
        <source>（上図を参照）</source>
        <translation>(see the figure above)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>照射野 %1×%2cm at FSD</source>
        <translation>Field %1×%2cm at FSD</translation>
    </message>
    <message>
        <source>焦点-被射体間距離 = %1cm</source>
        <translation>Focus-surface distance = %1cm</translation>
    </message>
</context>
<context>
    <name>qolva::SimulationWindow</name>
    <message>
        <source> 側面投影図 </source>
        <translation> Side projection </translation>
    </message>
    <message>
        <source> 入射一次線 </source>
        <translation> Primary beam </translation>
    </message>
    <message>
        <source> 非干渉性散乱 </source>
        <translation> Incoherent </translation>
    </message>
    <message>
        <source> 干渉性散乱 </source>
        <translation> Coherent </translation>
    </message>
    <message>
        <source> 入射光子エネルギースペクトル</source>
        <translation> Incident photon energy spectrum</translation>
    </message>
    <message>
        <source> 入射光子エネルギー</source>
        <translation> Photon energy</translation>
    </message>
    <message>
        <source>keV</source>
        <translation>keV</translation>
    </message>
    <message>
        <source>被照射体内での相互作用回数</source>
        <translation>Interactions in the object</translation>
    </message>
    <message>
        <source>光電効果</source>
        <translatorcomment>The photoelectric absorptions; &quot;Photoelectric&quot; is wider than the space before the box.</translatorcomment>
        <translation>Absorption</translation>
    </message>
    <message>
        <source>回</source>
        <translatorcomment>A counter word that English does without: the box&apos;s count stands alone.</translatorcomment>
        <translation> </translation>
    </message>
    <message>
        <source>干渉性散乱</source>
        <translation>Coherent</translation>
    </message>
    <message>
        <source>非干渉性散乱</source>
        <translation>Incoherent</translation>
    </message>
    <message>
        <source>透過１次光子</source>
        <translation>Transmitted</translation>
    </message>
    <message>
        <source>個</source>
        <translatorcomment>A counter word that English does without; &quot;photons&quot; runs across the panel&apos;s border.</translatorcomment>
        <translation> </translation>
    </message>
    <message>
        <source>入射光子総数</source>
        <translation>All incident</translation>
    </message>
    <message>
        <source>１回の入射光子数</source>
        <translation>Photons per run</translation>
    </message>
    <message>
        <source>Slow</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>END</source>
        <translation>END</translation>
    </message>
</context>
<context>
    <name>qolva::SpectrumPlot</name>
    <message>
        <source>光子エネルギー (keV)</source>
        <translation>Photon energy (keV)</translation>
    </message>
    <message>
        <source>相対光子数 (0.5 keV 毎)</source>
        <translation>Relative photons per 0.5 keV</translation>
    </message>
    <message>
        <source>計算したスペクトル</source>
        <translation>Computed spectrum</translation>
    </message>
    <message>
        <source>サンプルした光子 (%1 個)</source>
        <translation>Sampled photons (%1)</translation>
    </message>
    <message>
        <source>「OK」を押すとスペクトルが計算されます</source>
        <translation>Press &quot;OK&quot; to compute the spectrum</translation>
    </message>
</context>
</TS>
